# SPDX-License-Identifier: MIT
# qx_render for the web build: the renderer, the compiled-in font from the native build's
# generator, the YUV4MPEG2 writer, and no libpng (PNG outputs report that they are not built in).
set(QX_FONT_TABLE ${CMAKE_BINARY_DIR}/generated/vga_font_table.cpp)
add_custom_command(
  OUTPUT ${QX_FONT_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${QX_HOST_FONTGEN} ${QX_VGA_FONT} ${QX_FONT_TABLE}
  DEPENDS qx_host_outputs ${QX_VGA_FONT}
  COMMENT "Compiling the VGA font table with the native build's qx-fontgen"
  VERBATIM)

set(qx_render_dir ${CMAKE_SOURCE_DIR}/platform/render)
add_library(qx_render STATIC
  ${qx_render_dir}/renderer.cpp ${qx_render_dir}/cp437.cpp ${qx_render_dir}/sharp_scale.cpp
  ${qx_render_dir}/image_files.cpp ${CMAKE_SOURCE_DIR}/platform/web/image_files_web.cpp
  ${QX_FONT_TABLE})
target_include_directories(qx_render PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qx_render PUBLIC qx_core)
set_source_files_properties(${qx_render_dir}/renderer.cpp ${qx_render_dir}/cp437.cpp
  ${qx_render_dir}/sharp_scale.cpp ${qx_render_dir}/image_files.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/image_files_web.cpp
  PROPERTIES COMPILE_OPTIONS "${QX_WARNING_FLAGS}")
