/*
 * Asks the system for the locale first and has localedef build one only when newlocale refuses it,
 * so fFolder stays null otherwise.
 */
#include "kit/support/testing/GermanLocale.h"

#include <locale.h>

#include "kit/support/testing/ChildProcess.h"

namespace kit::testing {

GermanLocale::GermanLocale()
{
	if (locale_t have = ::newlocale(LC_ALL_MASK, kName, nullptr)) {
		::freelocale(have);
		fAvailable = true;
		return;
	}
	fFolder = std::make_unique<TempFolder>("german-locale");
	int status = -1;
	CommandOutput({"localedef", "-i", "de_DE", "-f", "UTF-8", *fFolder / kName}, &status);
	fAvailable = status == 0;
}

}  // namespace kit::testing
