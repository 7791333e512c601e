// A part of the kit that lives as long as the application object, such as the
// accessibility bridge: made on first need, ended before the application object goes.
#pragma once

namespace kit {

class ApplicationService {
public:
	virtual ~ApplicationService() = default;
};

}  // namespace kit
