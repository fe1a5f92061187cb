# What the coroutine frame needs of a build (frame/stream_coroutine.h): no
# shadow stack in the linked program, and flags under which a frame built on
# the caller's stack survives. Included once byterank_lib and byterank_flags
# exist.

# Shadow stacks, at link time too. An LTO link compiles the program again and
# takes -fcf-protection (full) from CMAKE_CXX_FLAGS unless a later option
# overrides it; the exported target carries the same options to compressors.
if(BYTERANK_HAS_CF_BRANCH)
  target_link_options(byterank_flags INTERFACE -fcf-protection=branch)
  target_link_options(byterank_lib INTERFACE
    $<$<LINK_LANG_AND_ID:CXX,GNU,Clang>:-fcf-protection=branch>)
endif()
# AArch64: compilers that know the Guarded Control Stack put it in
# -mbranch-protection=standard; keep the rest of standard, leave out gcs.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  check_cxx_compiler_flag(-mbranch-protection=gcs BYTERANK_KNOWS_GCS)
  if(BYTERANK_KNOWS_GCS)
    set(BYTERANK_BRANCH_PROTECTION -mbranch-protection=pac-ret+bti)
    target_compile_options(byterank_flags INTERFACE ${BYTERANK_BRANCH_PROTECTION})
    target_link_options(byterank_flags INTERFACE ${BYTERANK_BRANCH_PROTECTION})
    target_compile_options(byterank_lib INTERFACE
      $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:${BYTERANK_BRANCH_PROTECTION}>)
    target_link_options(byterank_lib INTERFACE
      $<$<LINK_LANG_AND_ID:CXX,GNU,Clang>:${BYTERANK_BRANCH_PROTECTION}>)
  endif()
endif()

# Builds the frame probe (cmake/frame_check.cpp) with the user's flags and the
# project's own, runs it, and stops the configure if it fails: a new flag that
# breaks the frame fails here rather than on someone's data. Flags with a
# known reason are named before the probe runs. Cross builds only compile the
# probe unless an emulator is set. The verdict is kept for the flags it saw.
function(byterank_check_frame)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  set(key "${CMAKE_CXX_COMPILER}|${flags}|${CMAKE_EXE_LINKER_FLAGS}")
  if(BYTERANK_FRAME_CHECKED STREQUAL key)
    return()
  endif()

  set(refusal "byterank: the coroutine frame cannot be built with these flags")
  if(flags MATCHES "(^|[ \t])-fsplit-stack([ \t]|$)")
    message(FATAL_ERROR "${refusal}: -fsplit-stack. Split stacks grow the stack "
      "in separate segments, so the frame's 64 KiB reserve and the loop below it do "
      "not lie on the one stack that its jumps return to.")
  endif()

  set(project_flags)
  if(BYTERANK_HAS_CF_BRANCH)
    list(APPEND project_flags -fcf-protection=branch)
  endif()
  if(BYTERANK_BRANCH_PROTECTION)
    list(APPEND project_flags ${BYTERANK_BRANCH_PROTECTION})
  endif()
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/frame_check)
  set(probe ${dir}/frame_check${CMAKE_EXECUTABLE_SUFFIX})
  file(REMOVE ${probe})
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  try_compile(BYTERANK_FRAME_BUILT ${dir} ${PROJECT_SOURCE_DIR}/cmake/frame_check.cpp
    CMAKE_FLAGS -DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}
    COMPILE_DEFINITIONS ${project_flags}
    LINK_OPTIONS ${project_flags}
    CXX_STANDARD 20
    OUTPUT_VARIABLE log
    COPY_FILE ${probe})
  if(NOT BYTERANK_FRAME_BUILT)
    string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${log}")
    list(JOIN errors "\n" errors)
    message(FATAL_ERROR "${refusal}: ${flags}\n${errors}\n"
      "(frame/stream_coroutine.h names the builds it refuses and why)")
  endif()

  if(CMAKE_READELF)
    execute_process(COMMAND ${CMAKE_READELF} -n ${probe}
      OUTPUT_VARIABLE notes ERROR_QUIET)
    # Older readelf shows the Guarded Control Stack as an unknown bit 4.
    if(notes MATCHES "x86 feature:[^\n]*SHSTK|AArch64 feature:[^\n]*(GCS|unknown: 4)")
      message(FATAL_ERROR "${refusal}: the linked program is marked for shadow "
        "stacks (readelf -n: ${CMAKE_MATCH_0}), which cannot follow the frame's jumps "
        "into deeper stack contexts. Flags: ${flags} ${CMAKE_EXE_LINKER_FLAGS}")
    endif()
  endif()

  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${probe}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${refusal}: ${flags} ${CMAKE_EXE_LINKER_FLAGS}\n"
        "A frame built with them does not survive a run (${status}): ${out}"
        "(frame/stream_coroutine.h lists what the frame relies on)")
    endif()
    message(STATUS "Coroutine frame check: passed")
  else()
    message(STATUS "Coroutine frame check: compiled only (cross build, no emulator)")
  endif()
  set(BYTERANK_FRAME_CHECKED "${key}" CACHE INTERNAL "flags the frame check passed with")
endfunction()
byterank_check_frame()
