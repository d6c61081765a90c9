// SPDX-License-Identifier: MIT
// qx-ends in a web page: the show handed to the browser backend.
#include "platform/web/web_page.h"
#include "show/sequence.h"

int main() { return qx::runWebPage(qx::runShow); }
