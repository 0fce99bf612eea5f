/* A library file with the right name and none of the expected exports. */
int qev_stub_bare_marker(void) {
    return 1;
}
