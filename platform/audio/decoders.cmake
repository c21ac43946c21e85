# The sound decoders' sources (pure code: bytes in, samples out), for platform_audio_core and for
# the fuzz target that compiles them on their own (fuzz/CMakeLists.txt).
set(BTRX_AUDIO_DECODER_SOURCES decode.cpp decode_wav.cpp decode_vorbis.cpp)
list(TRANSFORM BTRX_AUDIO_DECODER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
