# SPDX-License-Identifier: MIT
# What the coroutine frame needs of a build (frame/stream_coroutine.h): no
# shadow stack in the linked program, and flags under which a frame built on
# the caller's stack survives. Only what runs the frame takes these options
# (byterank_frame_options here, byterank::frame and byterank-frame.pc for
# compressors), and the frame is checked only in a build that runs it: a
# program that uses the coders alone keeps whatever protection its compiler
# gives it, and may build with ThreadSanitizer.

# The frame jumps into deeper stack contexts, which a shadow stack forbids:
# keep indirect-branch tracking, leave the program unmarked for shadow stacks,
# at link time too. An LTO link compiles the program again and takes
# -fcf-protection (full) from CMAKE_CXX_FLAGS unless a later option overrides it.
check_cxx_compiler_flag(-fcf-protection=branch BYTERANK_HAS_CF_BRANCH)
set(BYTERANK_FRAME_FLAGS)
if(BYTERANK_HAS_CF_BRANCH)
  list(APPEND BYTERANK_FRAME_FLAGS -fcf-protection=branch)
endif()
# AArch64: compilers that know the Guarded Control Stack put it in
# -mbranch-protection=standard; keep the rest of standard, leave out gcs.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  check_cxx_compiler_flag(-mbranch-protection=gcs BYTERANK_KNOWS_GCS)
  if(BYTERANK_KNOWS_GCS)
    list(APPEND BYTERANK_FRAME_FLAGS -mbranch-protection=pac-ret+bti)
  endif()
endif()
if(BYTERANK_FRAME_FLAGS)
  target_compile_options(byterank_frame_options INTERFACE ${BYTERANK_FRAME_FLAGS})
  target_link_options(byterank_frame_options INTERFACE ${BYTERANK_FRAME_FLAGS})
  foreach(flag ${BYTERANK_FRAME_FLAGS})
    target_compile_options(byterank_frame INTERFACE $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:${flag}>)
    target_link_options(byterank_frame INTERFACE $<$<LINK_LANG_AND_ID:CXX,GNU,Clang>:${flag}>)
  endforeach()
endif()
list(JOIN BYTERANK_FRAME_FLAGS " " BYTERANK_FRAME_FLAGS_STRING) # for byterank-frame.pc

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

  set(project_flags ${BYTERANK_FRAME_FLAGS})
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/frame_check)
  set(probe ${dir}/frame_check${CMAKE_EXECUTABLE_SUFFIX})
  file(REMOVE ${probe})
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  try_compile(BYTERANK_FRAME_BUILT ${dir} ${PROJECT_SOURCE_DIR}/cmake/frame_check.cpp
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
if(BYTERANK_RUNS_FRAME)
  byterank_check_frame()
endif()
