# SPDX-License-Identifier: GPL-3.0-or-later
# One place for the flags every Kadrello target shares.
add_library(kadrello_settings INTERFACE)
target_compile_options(kadrello_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor)
target_compile_definitions(kadrello_settings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)

if(KADRELLO_SANITIZE)
    target_compile_options(kadrello_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kadrello_settings INTERFACE -fsanitize=address,undefined)
endif()
