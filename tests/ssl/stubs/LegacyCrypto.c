/* A crypto library of the old kind: it still seeds the random generator from the screen. */
#include "StubRecorder.h"

static StubRecorder recorder;

void qev_stub_set_recorder(StubRecorder r) {
    recorder = r;
}

void RAND_screen(void) {
    if (recorder)
        recorder("RAND_screen");
}
