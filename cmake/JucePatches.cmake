# Debian's JUCE with the project's patches: a copy of the system's JUCE module tree in the
# build directory, with every formats/juce-patches/*.patch applied in name order, and the JUCE
# module targets defined on that copy. The system's files are never touched.
#
# A patch is a unified diff against the system's module tree, paths relative to the modules
# folder (a/juce_audio_processors/...), applied with `patch -p1`. A patch that does not apply
# stops the configuration. Only files whose patched content changed are rewritten, so a new
# or removed patch rebuilds only what it touches.
#
# Use: include(JucePatches) then vnt_find_patched_juce(), in place of find_package(JUCE).

set(VNT_JUCE_PATCH_DIR ${PROJECT_SOURCE_DIR}/formats/juce-patches)

function(_vnt_juce_sync_tree staging_dir target_dir)
  file(GLOB_RECURSE staged RELATIVE ${staging_dir} LIST_DIRECTORIES false ${staging_dir}/*)
  file(GLOB_RECURSE present RELATIVE ${target_dir} LIST_DIRECTORIES false ${target_dir}/*)
  foreach(f IN LISTS staged)
    set(changed FALSE)
    if(NOT EXISTS ${target_dir}/${f})
      set(changed TRUE)
    else()
      file(SHA256 ${staging_dir}/${f} new_hash)
      file(SHA256 ${target_dir}/${f} old_hash)
      if(NOT new_hash STREQUAL old_hash)
        set(changed TRUE)
      endif()
    endif()
    if(changed)
      get_filename_component(dir ${target_dir}/${f} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(COPY_FILE ${staging_dir}/${f} ${target_dir}/${f})
      # Newer than any object built from the previous content.
      file(TOUCH ${target_dir}/${f})
    endif()
  endforeach()
  list(REMOVE_ITEM present ${staged})
  foreach(f IN LISTS present)
    file(REMOVE ${target_dir}/${f})
  endforeach()
endfunction()

macro(vnt_find_patched_juce)
  # Debian's package configuration, read but not loaded: loading it would define the module
  # targets on the system's tree.
  find_path(VNT_JUCE_CONFIG_DIR JUCEConfig.cmake
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 lib/cmake/JUCE-7.0.5
    DOC "Folder of the system's JUCE 7.0.5 package configuration")
  if(NOT VNT_JUCE_CONFIG_DIR)
    message(FATAL_ERROR "JUCE 7.0.5 (Debian's juce-modules-source) was not found")
  endif()
  file(READ ${VNT_JUCE_CONFIG_DIR}/JUCEConfig.cmake _vnt_juce_config)
  if(NOT _vnt_juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "No module folder in ${VNT_JUCE_CONFIG_DIR}/JUCEConfig.cmake")
  endif()
  set(VNT_JUCE_SYSTEM_MODULES_DIR ${CMAKE_MATCH_1})

  file(GLOB VNT_JUCE_PATCHES CONFIGURE_DEPENDS ${VNT_JUCE_PATCH_DIR}/*.patch)
  list(SORT VNT_JUCE_PATCHES)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VNT_JUCE_PATCHES})

  # The copy is remade when the system's tree or the patch set changed.
  set(_vnt_juce_root ${CMAKE_BINARY_DIR}/juce)
  set(VNT_JUCE_MODULES_DIR ${_vnt_juce_root}/modules)
  set(_vnt_juce_stamp_text "${VNT_JUCE_SYSTEM_MODULES_DIR}\n")
  file(GLOB_RECURSE _vnt_juce_system_files LIST_DIRECTORIES false ${VNT_JUCE_SYSTEM_MODULES_DIR}/*)
  list(LENGTH _vnt_juce_system_files _vnt_count)
  file(TIMESTAMP ${VNT_JUCE_SYSTEM_MODULES_DIR}/juce_core/juce_core.h _vnt_time "%s" UTC)
  string(APPEND _vnt_juce_stamp_text "${_vnt_count} ${_vnt_time}\n")
  foreach(_vnt_patch IN LISTS VNT_JUCE_PATCHES)
    file(SHA256 ${_vnt_patch} _vnt_hash)
    get_filename_component(_vnt_name ${_vnt_patch} NAME)
    string(APPEND _vnt_juce_stamp_text "${_vnt_name} ${_vnt_hash}\n")
  endforeach()
  set(_vnt_stamp_file ${_vnt_juce_root}/patched.stamp)
  set(_vnt_old_stamp "")
  if(EXISTS ${_vnt_stamp_file} AND EXISTS ${VNT_JUCE_MODULES_DIR})
    file(READ ${_vnt_stamp_file} _vnt_old_stamp)
  endif()
  if(NOT _vnt_old_stamp STREQUAL _vnt_juce_stamp_text)
    find_program(VNT_PATCH_PROGRAM patch REQUIRED)
    set(_vnt_staging ${_vnt_juce_root}/staging)
    file(REMOVE_RECURSE ${_vnt_staging} ${_vnt_stamp_file})
    file(MAKE_DIRECTORY ${_vnt_staging})
    file(COPY ${VNT_JUCE_SYSTEM_MODULES_DIR}/ DESTINATION ${_vnt_staging})
    foreach(_vnt_patch IN LISTS VNT_JUCE_PATCHES)
      execute_process(
        COMMAND ${VNT_PATCH_PROGRAM} -p1 --forward --batch --no-backup-if-mismatch -d ${_vnt_staging} -i ${_vnt_patch}
        RESULT_VARIABLE _vnt_result OUTPUT_VARIABLE _vnt_out ERROR_VARIABLE _vnt_out)
      if(NOT _vnt_result EQUAL 0)
        message(FATAL_ERROR "JUCE patch ${_vnt_patch} does not apply to ${VNT_JUCE_SYSTEM_MODULES_DIR}:\n${_vnt_out}")
      endif()
      get_filename_component(_vnt_name ${_vnt_patch} NAME)
      message(STATUS "JUCE patch applied: ${_vnt_name}")
    endforeach()
    file(MAKE_DIRECTORY ${VNT_JUCE_MODULES_DIR})
    _vnt_juce_sync_tree(${_vnt_staging} ${VNT_JUCE_MODULES_DIR})
    file(REMOVE_RECURSE ${_vnt_staging})
    file(WRITE ${_vnt_stamp_file} "${_vnt_juce_stamp_text}")
  endif()

  # Debian's configuration, pointed at the copy; its helpers and tools stay the system's.
  string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${VNT_JUCE_CONFIG_DIR}" _vnt_juce_config "${_vnt_juce_config}")
  string(REPLACE "\"${VNT_JUCE_SYSTEM_MODULES_DIR}" "\"${VNT_JUCE_MODULES_DIR}" _vnt_juce_config "${_vnt_juce_config}")
  string(FIND "${_vnt_juce_config}" "${VNT_JUCE_SYSTEM_MODULES_DIR}/" _vnt_left)
  if(NOT _vnt_left EQUAL -1)
    message(FATAL_ERROR "The JUCE configuration still names ${VNT_JUCE_SYSTEM_MODULES_DIR}")
  endif()
  file(WRITE ${_vnt_juce_root}/cmake/JUCEConfig.cmake "${_vnt_juce_config}")
  configure_file(${VNT_JUCE_CONFIG_DIR}/JUCEConfigVersion.cmake ${_vnt_juce_root}/cmake/JUCEConfigVersion.cmake COPYONLY)
  # Forced: a build tree configured before the patches existed has the system's folder cached.
  set(JUCE_DIR ${_vnt_juce_root}/cmake CACHE PATH "The patched JUCE configuration" FORCE)
  find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
  if(NOT JUCE_MODULES_DIR STREQUAL VNT_JUCE_MODULES_DIR)
    message(FATAL_ERROR "JUCE was found at ${JUCE_MODULES_DIR}, not at the patched copy")
  endif()
endmacro()
