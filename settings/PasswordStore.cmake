# The POP3 password goes to the desktop's Secret Service through libsecret.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KUROFEL_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(kurofel_settings PRIVATE PkgConfig::KUROFEL_LIBSECRET)
