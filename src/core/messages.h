// Owns the message pieces that several units print; each unit keeps its own
// texts beside its code. Code page 437 bytes are written as escapes.
#pragma once

constexpr char MsgFileName[] = "Die Datei %s ";
constexpr char MsgCouldNot[] = "konnte nicht %s";
constexpr char MsgFound[] = "gefunden werden.\n";
constexpr char MsgSaved[] = "gespeichert werden.\n";
constexpr char MsgLoaded[] = "komplett geladen werden.\n";
constexpr char MsgEndProgram[] = "Beende Programm.\n";
constexpr char MsgOutOfMemory[] = "Der Arbeitsspeicher reicht nicht aus, um die Datei zu laden.\n";
constexpr char MsgChangeIgnoreAbort[] =
    "M\x94"
    "chten Sie den (N)amen \x84ndern, (I)gnorieren oder (A)bbrechen? ";
/// Before the second sort pass moves the keys.
constexpr char MsgSetPointers[] = "Pointer setzen\n";
