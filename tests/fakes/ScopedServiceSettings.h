// Service settings for one test: changed through a function while the
// object lives, the previous ones back afterwards.
#pragma once

#include "app/ServiceSettings.h"

#include <functional>

namespace ov_test {

class ScopedServiceSettings {
public:
    explicit ScopedServiceSettings(const std::function<void(ServiceSettings&)>& change)
        : saved_(CurrentServiceSettings())
    {
        ServiceSettings settings = saved_;
        change(settings);
        SetServiceSettings(settings);
    }
    ~ScopedServiceSettings() { SetServiceSettings(saved_); }
    ScopedServiceSettings(const ScopedServiceSettings&) = delete;
    ScopedServiceSettings& operator=(const ScopedServiceSettings&) = delete;

private:
    ServiceSettings saved_;
};

}  // namespace ov_test
