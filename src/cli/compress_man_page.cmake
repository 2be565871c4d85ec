# Compresses the man page for installing, as Debian keeps man pages: cmake -DIN=page -DOUT=page.gz
# -P compress_man_page.cmake
file(ARCHIVE_CREATE OUTPUT "${OUT}" PATHS "${IN}" FORMAT raw COMPRESSION GZip)
