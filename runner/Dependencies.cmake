# Further libraries of the runner's subsystems, one line (or one small block) each.
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_link_libraries(runner_media PUBLIC JPEG::JPEG GIF::GIF)
