// Caches that the font and MIME libraries keep for the whole process and never free: the
// leak checker is told to look past them, so that our own leaks still fail the tests.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n"
		   "leak:libgio-2.0.so\n"
		   "leak:libglib-2.0.so\n"
		   "leak:libgobject-2.0.so\n"
		   "leak:libpango-1.0.so\n"
		   "leak:libpangoft2-1.0.so\n"
		   "leak:libharfbuzz.so\n"
		   "leak:libfreetype.so\n";
}
