# Puts granulon.html together: the template with the style, the page's
# script and the worker (emscripten's module followed by worker.js) written
# into it, so that the page is one file that works from anywhere.
#   cmake -DOUTPUT=... -DSOURCE=... -DWASM_SCRIPT=... -DVERSION=... -P Assemble.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${SOURCE}/granulon.html.in page)
file(READ ${SOURCE}/page.css style)
file(READ ${SOURCE}/page.js script)
file(READ ${WASM_SCRIPT} module)
file(READ ${SOURCE}/worker.js worker)
foreach(part style script module worker)
  # Inside a script element only "</script" would end it early.
  string(FIND "${${part}}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds \"</script\", which would end its element")
  endif()
endforeach()
# Replaced one after the other, each placeholder by text that holds none.
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@PAGE_SCRIPT@" "${script}" page "${page}")
string(REPLACE "@WORKER_SCRIPT@" "${module}\n${worker}" page "${page}")
file(WRITE ${OUTPUT}.part "${page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
