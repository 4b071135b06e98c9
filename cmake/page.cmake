# The page's build: the flight as WebAssembly, the speaker's worklet module and the page's files.
# The page keeps no settings file and captures no WAV: page_wav stands in for the capture.
set(PAGE_SHELL_SOURCES ${SHELL_SOURCES})
list(FILTER PAGE_SHELL_SOURCES EXCLUDE REGEX ".*/(wav|settings)\\.cpp$")
add_library(wf_shell STATIC ${PAGE_SHELL_SOURCES} shell/page_wav.cpp)
target_link_libraries(wf_shell PUBLIC wf_flight ZLIB::ZLIB)
target_compile_definitions(wf_shell PUBLIC WARPFIELD_VERSION="${PROJECT_VERSION}")

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS host/web/*.cpp)
list(FILTER WEB_SOURCES EXCLUDE REGEX ".*/speaker_worklet\\.cpp$")
add_library(wf_web STATIC ${WEB_SOURCES})
target_link_libraries(wf_web PUBLIC wf_host)

add_executable(flight shell/page_main.cpp)
target_link_libraries(flight PRIVATE wf_shell wf_web)
set_target_properties(flight PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${SITE})
target_link_options(flight PRIVATE
  -sENVIRONMENT=web
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1048576
  -sEXPORTED_FUNCTIONS=_main,_WebKeyDown,_WebKeyUp,_WebKeyName,_WebReleaseKeys,_WebPause,_WebRestart
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sFILESYSTEM=0)

# The speaker's synthesiser alone, with no runtime, for the AudioWorklet.
add_executable(speaker host/web/speaker_worklet.cpp host/speaker_synth.cpp host/speaker_queue.cpp)
set_target_properties(speaker PROPERTIES SUFFIX ".wasm" RUNTIME_OUTPUT_DIRECTORY ${SITE})
target_link_options(speaker PRIVATE
  --no-entry -sSTANDALONE_WASM -sTOTAL_STACK=65536 -sINITIAL_MEMORY=4194304
  -sALLOW_MEMORY_GROWTH=0
  -sEXPORTED_FUNCTIONS=_SynthEvents,_SynthSteps,_SynthBells,_SynthBlock,_SynthStart,_SynthVolume,_SynthFrame,_SynthPull)

# index.html gets its key list from the key help, by a step that runs under node (emcmake's
# emulator setting carries a flag that today's node refuses).
find_program(WARPFIELD_NODE NAMES node nodejs REQUIRED)
add_executable(page_keys shell/page_keys_main.cpp shell/key_help.cpp)
target_link_options(page_keys PRIVATE -sENVIRONMENT=node -sNODERAWFS -sSINGLE_FILE)
set(PAGE_OUTPUTS ${SITE}/index.html)
add_custom_command(OUTPUT ${SITE}/index.html
  COMMAND ${WARPFIELD_NODE} $<TARGET_FILE:page_keys>
          ${CMAKE_SOURCE_DIR}/web/index.html ${SITE}/index.html
  DEPENDS page_keys ${CMAKE_SOURCE_DIR}/web/index.html)
set(PAGE_FILES page.js page.css speaker-worklet.js manifest.webmanifest icon-192.png icon-512.png)
foreach(file ${PAGE_FILES})
  add_custom_command(OUTPUT ${SITE}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${SITE}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file})
  list(APPEND PAGE_OUTPUTS ${SITE}/${file})
endforeach()
add_custom_target(page ALL DEPENDS ${PAGE_OUTPUTS})

# The service worker keeps every file of the page, under a cache name made from their contents:
# a new build replaces the cache.
set(CACHED_FILES index.html ${PAGE_FILES} flight.js flight.wasm speaker.wasm)
string(REPLACE ";" "," CACHED_LIST "${CACHED_FILES}")
add_custom_command(OUTPUT ${SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${SITE} -DSOURCE=${CMAKE_SOURCE_DIR}/web/sw.js
          -DFILES=${CACHED_LIST} -P ${CMAKE_SOURCE_DIR}/web/stamp_sw.cmake
  DEPENDS ${PAGE_OUTPUTS} flight speaker ${CMAKE_SOURCE_DIR}/web/sw.js
          ${CMAKE_SOURCE_DIR}/web/stamp_sw.cmake)
add_custom_target(service_worker ALL DEPENDS ${SITE}/sw.js)
