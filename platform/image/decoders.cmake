# The picture decoders' sources (pure code: bytes in, pixels out), for platform_image and for the
# fuzz target that compiles them on their own (fuzz/CMakeLists.txt).
set(BTRX_IMAGE_DECODER_SOURCES embedded.cpp jpeg_decoder.cpp)
list(TRANSFORM BTRX_IMAGE_DECODER_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
