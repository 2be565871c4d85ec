# The Windows build (cross-built with MinGW-w64 by scripts/windows). Included by the top-level
# CMakeLists.txt after every target exists.

# The window is a GUI program: no console window opens beside it. ktx-qz-cli stays a console
# program.
set_target_properties(ktx-qz PROPERTIES WIN32_EXECUTABLE ON)
