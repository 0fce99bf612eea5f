/* An SSL library that starts but has none of the "_nx" exports nor any method. */
int SSL_library_init(void) {
    return 1;
}
