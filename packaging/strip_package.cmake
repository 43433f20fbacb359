# Run by CPack on the package's files before it packs them (CPACK_PRE_BUILD_SCRIPTS), after its
# own strip: takes out of every binary the sections Debian's dh_strip takes out, the compilers'
# version strings (.comment) and the .note section, which nothing reads at run time.
foreach(binary usr/games/vellmora usr/games/vellmora-sim)
  set(path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${binary}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "strip_package: ${binary} is not in the package")
  endif()
  execute_process(COMMAND "${CPACK_VELLMORA_STRIP}" --remove-section=.comment --remove-section=.note
                          "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip_package: ${CPACK_VELLMORA_STRIP} failed on ${binary}")
  endif()
endforeach()
