# Runs in CPack's staging folder before the Debian package is built: the man
# pages are compressed, and the changelog (with the maintainer of the
# package), the copyright file and the lintian overrides are added, as Debian
# packages have them. An installation with make install stays as it is.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*.1")
foreach(page IN LISTS pages)
  # -n leaves name and time out of the header, so the package is reproducible.
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${page}")
  endif()
endforeach()
file(GLOB docs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/lirk")
if(NOT docs)
  message(FATAL_ERROR "no share/doc/lirk in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET docs 0 doc)
get_filename_component(share "${doc}/../.." ABSOLUTE)
file(READ "${CPACK_LIRK_PACKAGING_DIR}/changelog" changelog)
string(REPLACE "@MAINTAINER@" "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" changelog "${changelog}")
file(WRITE "${doc}/changelog" "${changelog}")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress the changelog")
endif()
file(COPY "${CPACK_LIRK_PACKAGING_DIR}/copyright" DESTINATION "${doc}")
file(MAKE_DIRECTORY "${share}/lintian/overrides")
file(COPY_FILE "${CPACK_LIRK_PACKAGING_DIR}/lintian-overrides" "${share}/lintian/overrides/lirk")
