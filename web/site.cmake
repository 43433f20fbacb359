# Writes the page's index.html and sw.js into SITE from the templates in SOURCE, both naming the
# build's version: a hash of every file the page is made of, so that any change to one of them
# gives the offline copy a new version, and browsers fetch the new files.
#
#   cmake -DSOURCE=web -DSITE=build/web/site -P web/site.cmake
foreach(var SOURCE SITE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "site.cmake: -D${var}=... is needed")
  endif()
endforeach()

set(files ${SOURCE}/shell.html ${SOURCE}/sw.js ${SITE}/vellmora.js ${SITE}/vellmora.wasm
          ${SITE}/manifest.json ${SITE}/favicon.png ${SITE}/icon-192.png ${SITE}/icon-512.png)
set(hashes "")
foreach(file IN LISTS files)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "site.cmake: ${file} is missing")
  endif()
  file(SHA256 ${file} hash)
  string(APPEND hashes "${hash}\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 version)

foreach(pair "shell.html;index.html" "sw.js;sw.js")
  list(GET pair 0 template)
  list(GET pair 1 output)
  file(READ ${SOURCE}/${template} text)
  string(REPLACE "@VERSION@" "${version}" text "${text}")
  file(WRITE ${SITE}/${output}.new "${text}")
  file(RENAME ${SITE}/${output}.new ${SITE}/${output})
endforeach()
