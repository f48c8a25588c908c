# liblzma: the solid archive's codec (LZMA2 in the .xz container).
#
#   lzma_codec        what package/ links: in the stub, a decoder-only liblzma (LZMA2, the
#                     x86 branch filter and CRC-32, xz's small variant), about 20 KiB;
#   lzma_codec_tool   the same for mkinstaller.exe, with the multi-threaded encoder;
#   natively, both (and the sanitized variant) are the system's liblzma, which every
#   Debian installation carries: the Debian package then depends on liblzma5 through
#   its shared library.
#
# mingw has no package of it: the ship tree compiles Debian's xz-utils source package,
# which scripts/setup puts under build/deps, as it does for zlib and libdeflate.
if(WIN32)
  set(XZ_SOURCE_DIR ${CMAKE_SOURCE_DIR}/build/deps/xz-src CACHE PATH "Debian's xz-utils source")
  set(lzma_dir ${XZ_SOURCE_DIR}/src/liblzma)
  if(NOT EXISTS ${lzma_dir}/api/lzma.h)
    message(FATAL_ERROR "xz-utils source not found in ${XZ_SOURCE_DIR}: run scripts/setup")
  endif()
  set(lzma_decoder_sources
      check/check.c
      common/common.c common/block_decoder.c common/block_header_decoder.c common/block_util.c
      common/filter_common.c common/filter_decoder.c common/filter_flags_decoder.c common/index_hash.c
      common/stream_decoder.c common/stream_flags_common.c common/stream_flags_decoder.c
      common/vli_decoder.c common/vli_size.c
      lz/lz_decoder.c lzma/lzma_decoder.c lzma/lzma2_decoder.c
      simple/simple_coder.c simple/simple_decoder.c simple/x86.c)
  set(lzma_encoder_sources
      check/crc32_fast.c check/crc32_table.c
      common/block_buffer_encoder.c common/block_encoder.c common/block_header_encoder.c common/easy_preset.c
      common/filter_encoder.c common/filter_flags_encoder.c common/index.c common/index_encoder.c
      common/outqueue.c common/stream_encoder.c common/stream_encoder_mt.c common/stream_flags_encoder.c
      common/vli_encoder.c
      lz/lz_encoder.c lz/lz_encoder_mf.c
      lzma/fastpos_table.c lzma/lzma2_encoder.c lzma/lzma_encoder.c lzma/lzma_encoder_optimum_fast.c
      lzma/lzma_encoder_optimum_normal.c lzma/lzma_encoder_presets.c
      rangecoder/price_table.c simple/simple_encoder.c)
  list(TRANSFORM lzma_decoder_sources PREPEND ${lzma_dir}/)
  list(TRANSFORM lzma_encoder_sources PREPEND ${lzma_dir}/)
  set(lzma_include_dirs api common check lz rangecoder lzma delta simple)
  list(TRANSFORM lzma_include_dirs PREPEND ${lzma_dir}/)
  set(lzma_common_definitions HAVE_STDBOOL_H HAVE__BOOL HAVE_STDINT_H HAVE_INTTYPES_H HAVE_VISIBILITY=0
      LZMA_API_STATIC HAVE_CHECK_CRC32 HAVE_DECODERS HAVE_DECODER_LZMA2 HAVE_DECODER_X86)

  function(lzma_library name)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PRIVATE ${lzma_include_dirs} ${XZ_SOURCE_DIR}/src/common)
    target_include_directories(${name} SYSTEM PUBLIC ${lzma_dir}/api)
    target_compile_definitions(${name} PUBLIC LZMA_API_STATIC)
    target_compile_options(${name} PRIVATE -w)
  endfunction()

  # The stub's decoder: one thread, the smallest code (HAVE_SMALL: CRC-32 from a table
  # computed at first use, the decoder's loops not unrolled).
  lzma_library(lzma_codec ${lzma_decoder_sources} ${lzma_dir}/check/crc32_small.c)
  target_compile_definitions(lzma_codec PRIVATE ${lzma_common_definitions} HAVE_SMALL)
  target_compile_options(lzma_codec PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)

  # The tool's: decoder and multi-threaded encoder, for speed. Windows' own threads
  # (xz's Windows 95 variant needs no more than XP has).
  lzma_library(lzma_codec_tool ${lzma_decoder_sources} ${lzma_encoder_sources})
  target_compile_definitions(lzma_codec_tool PRIVATE ${lzma_common_definitions} HAVE_ENCODERS HAVE_ENCODER_LZMA1
                             HAVE_ENCODER_LZMA2 HAVE_ENCODER_X86 HAVE_MF_BT4 HAVE_MF_HC4 HAVE_MF_BT2 HAVE_MF_BT3
                             HAVE_MF_HC3 MYTHREAD_WIN95)
  set_target_properties(lzma_codec_tool PROPERTIES COMPILE_OPTIONS "-O2;-w")
else()
  find_library(LZMA_LIBRARY NAMES lzma REQUIRED)
  find_path(LZMA_INCLUDE_DIR lzma.h REQUIRED)
  add_library(lzma_codec INTERFACE)
  target_link_libraries(lzma_codec INTERFACE ${LZMA_LIBRARY})
  target_include_directories(lzma_codec SYSTEM INTERFACE ${LZMA_INCLUDE_DIR})
  add_library(lzma_codec_sanitized ALIAS lzma_codec)
  add_library(lzma_codec_tool ALIAS lzma_codec)
endif()
