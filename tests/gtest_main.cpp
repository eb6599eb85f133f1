// SPDX-License-Identifier: Apache-2.0
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A trusted key installed on this machine would make every unsigned test package a refusal:
    // the tests install their own keys, and none unless they do. Commands they start inherit it.
    if (!qEnvironmentVariableIsSet("WAYPATCH_KEYS"))
        qputenv("WAYPATCH_KEYS", "/nonexistent/waypatch-keys");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
