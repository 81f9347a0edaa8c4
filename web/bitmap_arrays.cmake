# The pictures as C++ arrays, for the builds whose linkers take no ELF assembler directives
# (the page, Windows): sets BITMAP_ARRAYS, the generated source, from the native build's
# bitmaps in NATIVE/generated/bitmaps.
include(${CMAKE_CURRENT_LIST_DIR}/../tools/pictures/picture_ids.cmake)
set(BITMAP_ARRAYS ${CMAKE_BINARY_DIR}/generated/bitmap_arrays.cpp)
set(BITMAP_FILES "")
foreach(id ${PICTURE_IDS})
    list(APPEND BITMAP_FILES ${NATIVE}/generated/bitmaps/${id}.bmp)
endforeach()
add_custom_command(
    OUTPUT ${BITMAP_ARRAYS}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/embed_bitmaps.py ${NATIVE}/generated/bitmaps
            ${BITMAP_ARRAYS} ${PICTURE_IDS}
    DEPENDS ${BITMAP_FILES} ${CMAKE_CURRENT_LIST_DIR}/embed_bitmaps.py
    COMMENT "Writing the pictures as arrays"
    VERBATIM)
