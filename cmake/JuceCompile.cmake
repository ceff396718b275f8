# How the framework's modules and the sources that include its headers compile.

# The framework's headers, parsed once per build tree instead of once per source file: parsing
# them is most of the compile time of every source that includes one (most of the editor's, the
# toolkit's and the processor's, and of their tests).
#
# vnt_juce_precompiled(<target> [HOST]) compiles the target's sources with one precompiled
# header of the framework's module headers, made once per framework configuration (the
# bundle's, or the offline host's with HOST) and kind of target, and shared by every target of
# that kind. The kinds are programs, the bundle's libraries and other libraries: GCC uses a
# precompiled header only with the position-independence setting it was made with (-fPIE /
# -fPIC), and the header keeps the symbol visibility it was made with (the bundle's libraries
# hide theirs). GoogleTest stays out of it: its targets define macros its headers test, which
# the programs that are not tests do not have.
#
# A source that sees the header reads it first, before its own includes. A header made with
# other flags or macros than the source's is an error (-Werror=invalid-pch), so a difference
# between them shows at once instead of silently costing the parse the header saves.
set(_vnt_pch_dir ${CMAKE_CURRENT_LIST_DIR}/pch)

function(_vnt_juce_pch_producer name config kind)
  if(TARGET ${name})
    return()
  endif()
  if(config STREQUAL "host")
    set(juce vnt_juce_host)
    set(headers <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>)
  else()
    set(juce vnt_juce)
    set(headers <juce_audio_processors/juce_audio_processors.h>)
  endif()
  if(kind STREQUAL "program")
    add_executable(${name} EXCLUDE_FROM_ALL ${_vnt_pch_dir}/PchProgram.cpp)
    target_link_libraries(${name} PRIVATE ${juce})
  else()
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${_vnt_pch_dir}/PchLibrary.cpp)
    target_link_libraries(${name} PRIVATE ${juce})
    if(kind STREQUAL "bundle")
      vnt_bundle_library(${name})
    endif()
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

function(vnt_juce_precompiled target)
  cmake_parse_arguments(ARG "HOST" "" "" ${ARGN})
  set(config plugin)
  if(ARG_HOST)
    set(config host)
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  if(type STREQUAL "EXECUTABLE")
    set(kind program)
  elseif(visibility STREQUAL "hidden")
    set(kind bundle)
  else()
    set(kind library)
  endif()
  set(producer vnt_juce_pch_${config}_${kind})
  _vnt_juce_pch_producer(${producer} ${config} ${kind})
  target_precompile_headers(${target} REUSE_FROM ${producer})
  target_compile_options(${target} PRIVATE -Werror=invalid-pch)
endfunction()

# vnt_juce_uninstrumented(<target> [KEEP_PATCHED]): in the sanitizer build, the framework's
# module sources of a framework configuration's target compile without the sanitizers'
# instrumentation, which makes them several times dearer to build. The project's code, the
# library and the tests stay instrumented: calls into the framework are checked where they are
# made, and the runtime still sees every allocation (leaks, double frees, mismatched deletes).
# KEEP_PATCHED keeps instrumented every module a file of which formats/juce-patches/ changes
# (a source or a header), so that our own changes to the framework stay under the sanitizers
# (the VST3 wrapper compiles in the bundle's own target). A patch whose text has a line
# starting "Uninstrumented:" leaves its modules as they are: for a change the sanitizers'
# runtime checks without instrumentation (a memmove its interceptor sees), whose module would
# cost much to instrument.
function(vnt_juce_uninstrumented target)
  cmake_parse_arguments(ARG "KEEP_PATCHED" "" "" ${ARGN})
  if(NOT VNT_SANITIZE)
    return()
  endif()
  set(patched)
  if(ARG_KEEP_PATCHED)
    foreach(patch IN LISTS VNT_JUCE_PATCHES)
      file(STRINGS ${patch} uninstrumented REGEX "^Uninstrumented:")
      if(uninstrumented)
        continue()
      endif()
      # Any file a patch changes, a header too: a changed header compiles into its module's
      # sources, so the whole module stays instrumented.
      file(STRINGS ${patch} lines REGEX "^\\+\\+\\+ b/[^/]+/")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^/]+)/.*" "\\1" module "${line}")
        list(APPEND patched ${module})
      endforeach()
    endforeach()
  endif()
  file(GLOB modules LIST_DIRECTORIES true RELATIVE ${VNT_JUCE_MODULES_DIR} ${VNT_JUCE_MODULES_DIR}/juce_*)
  foreach(module IN LISTS modules)
    if(NOT module IN_LIST patched)
      file(GLOB sources ${VNT_JUCE_MODULES_DIR}/${module}/*.cpp)
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=all)
    endif()
  endforeach()
endfunction()
