# SPDX-License-Identifier: GPL-3.0-or-later
# One place for the flags every Kadrello target shares.
add_library(kadrello_settings INTERFACE)
target_compile_options(kadrello_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Woverloaded-virtual)
# Every conversion between bytes and text says which encoding it means.
target_compile_definitions(kadrello_settings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_DISABLE_DEPRECATED_BEFORE=0x060400)
# The test run builds with it, so a warning stops a change from landing; a user's build with a newer compiler
# doesn't fail on a warning we have never seen.
option(KADRELLO_WERROR "Treat warnings as errors" OFF)
if(KADRELLO_WERROR)
    target_compile_options(kadrello_settings INTERFACE -Werror)
endif()

if(KADRELLO_SANITIZE)
    target_compile_options(kadrello_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kadrello_settings INTERFACE -fsanitize=address,undefined)
endif()

# Parsing Qt's and GoogleTest's headers is most of each compile (measured: 86 % of a window source), so
# every target parses the heavy ones once, into a precompiled header.
option(KADRELLO_PCH "Precompile the heavy library headers per target" ON)
# kadrello_vorkompiliert(<target> [FENSTER] [TEST] [VON <target>])
# With VON, the target takes that target's precompiled header instead of making its own: a header that takes
# a test 8 to 17 s to precompile is made once for all tests of its kind. Both must be compiled alike; GCC
# says so (-Winvalid-pch) where they are not.
function(kadrello_vorkompiliert ziel)
    cmake_parse_arguments(V "FENSTER;TEST" "VON" "" ${ARGN})
    if(NOT KADRELLO_PCH)
        return()
    endif()
    if(V_VON)
        target_precompile_headers(${ziel} REUSE_FROM ${V_VON})
        return()
    endif()
    set(koepfe <QByteArray> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QProcess> <QString> <QStringList>
        <QTimer> <functional> <memory> <optional> <string> <vector>)
    if(V_FENSTER)
        list(APPEND koepfe <QBoxLayout> <QLabel> <QPainter> <QPushButton> <QWidget>)
    endif()
    if(V_TEST)
        list(APPEND koepfe <QTemporaryDir> <QTest> <gtest/gtest.h>)
    endif()
    target_precompile_headers(${ziel} PRIVATE ${koepfe})
endfunction()
