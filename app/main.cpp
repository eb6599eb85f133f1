// SPDX-License-Identifier: Apache-2.0
#include "app/UpdaterApp.h"

int main(int argc, char** argv) {
    waypatch::CUpdaterApp app(argc, argv);
    return app.InitInstance();
}
