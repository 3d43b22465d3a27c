// What Graphviz 2.43 and the font libraries under it keep for the life of
// the process, which LeakSanitizer would report at the end of the tests:
// gvContext's plugin configuration, what dot's layout allocates and
// gvFreeLayout does not free (parsed HTML labels, virtual edges), and
// fontconfig's and pango's caches of the fonts that measured the labels.
// Matched by the library that allocated, since the sanitizer's fast
// unwinding stops inside them; cgraph is left out, so a graph we did not
// close is still reported.
extern "C" const char* __lsan_default_suppressions();  // NOLINT: the sanitizer's hook

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgvc.so\n"
         "leak:libgvplugin_\n"
         "leak:libfontconfig.so\n"
         "leak:libpango\n";
}
