// The expected digest of a test program that verifies the tests' probe cartridge: it replaces the
// bridge's empty one. Built only into that test program.
#include "bridge/bridge_seams.h"

const char *cyc_ui_expected_sha256() { return CYC_FIXTURE_SHA256; }
