#include "runs/repeat_gathering.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "sort/line_key.h"

namespace {

// Runs of up to this many texts compare each line with the texts before it;
// larger ones look them up in a hash table, so a run costs time in
// proportion to its lines and bytes.
constexpr std::size_t ScanLimit = 8;
constexpr std::uint32_t NoText = UINT32_MAX;

bool Within(const char* at, const char* from, const char* to) {
  return !std::less<const char*>()(at, from) && !std::less<const char*>()(to, at);
}

}  // namespace

RepeatGathering::RepeatGathering(LineSink& next, Tie tie, std::size_t limit, void (*tooLarge)(), bool ranked)
    : next_(next), tie_(tie), limit_(limit), tooLarge_(tooLarge), ranked_(ranked) {}

void RepeatGathering::Take(const LineNode* line) {
  if (texts_.empty() || !tie_(&first_.node, line)) {
    Release();
    if (ranked_) first_.rank = RankOf(line);
  }
  Add(line);
}

LineNode RepeatGathering::LineOf(const Text& text) const {
  LineNode line{};
  line.text = const_cast<char*>(bytes_.data() + text.at);
  line.key = line.text + text.key;
  return line;
}

RepeatGathering::Text* RepeatGathering::Find(const char* text, std::size_t length, std::size_t hash) {
  const std::string_view wanted(text, length);
  auto same = [this, wanted](const Text& known) {
    return std::string_view(bytes_.data() + known.at, known.length) == wanted;
  };
  if (slots_.empty()) {
    for (Text& known : texts_) {
      if (same(known)) return &known;
    }
    return nullptr;
  }
  for (std::size_t at = hash & (slots_.size() - 1); slots_[at] != NoText; at = (at + 1) & (slots_.size() - 1)) {
    if (same(texts_[slots_[at]])) return &texts_[slots_[at]];
  }
  return nullptr;
}

void RepeatGathering::Index(std::uint32_t text, std::size_t hash) {
  std::size_t at = hash & (slots_.size() - 1);
  while (slots_[at] != NoText) at = (at + 1) & (slots_.size() - 1);
  slots_[at] = text;
}

void RepeatGathering::Rehash() {
  std::size_t size = 16;
  while (size < 4 * texts_.size()) size *= 2;
  slots_.assign(size, NoText);
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const Text& text = texts_[i];
    Index(static_cast<std::uint32_t>(i), hash(std::string_view(bytes_.data() + text.at, text.length)));
  }
}

void RepeatGathering::Add(const LineNode* line) {
  const std::size_t length = TextLength(line);
  const std::size_t hash = texts_.size() >= ScanLimit ? std::hash<std::string_view>()({line->text, length}) : 0;
  if (Text* known = Find(line->text, length, hash)) {
    ++known->lines;
    return;
  }
  const bool keyInText = Within(line->key, line->text, line->text + length);
  const std::size_t keyLength = keyInText ? 0 : std::strlen(line->key);
  const std::size_t at = bytes_.empty() ? 0 : bytes_.size() - TextSlack;
  bytes_.resize(at);
  bytes_.append(line->text, length);
  bytes_.push_back('\0');
  if (!keyInText) bytes_.append(line->key, keyLength + 1);
  bytes_.append(TextSlack, '\0');
  texts_.push_back(Text{at, length, keyInText ? static_cast<std::size_t>(line->key - line->text) : length + 1, 1});
  if (bytes_.size() + texts_.size() * sizeof(Text) + slots_.size() * sizeof(std::uint32_t) > limit_) tooLarge_();
  if (texts_.size() == ScanLimit + 1 || 2 * texts_.size() > slots_.size()) {
    if (texts_.size() > ScanLimit) Rehash();
  } else if (!slots_.empty()) {
    Index(static_cast<std::uint32_t>(texts_.size() - 1), hash);
  }
  // The first line lies in bytes_, which may have moved.
  const LineNode first = LineOf(texts_.front());
  first_.node.text = first.text;
  first_.node.key = first.key;
}

void RepeatGathering::Release() {
  for (const Text& text : texts_) {
    const LineNode line = LineOf(text);
    for (std::uint64_t i = 0; i < text.lines; ++i) next_.Take(&line);
  }
  bytes_.clear();
  texts_.clear();
  slots_.clear();
}
