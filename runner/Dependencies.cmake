# Further libraries of the runner's subsystems, one line (or one small block) each.
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_link_libraries(runner_media PUBLIC JPEG::JPEG GIF::GIF)
# External functions call into outside libraries through libffi.
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
target_link_libraries(runner_functions PUBLIC PkgConfig::FFI)
