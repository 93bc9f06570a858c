#pragma once
// Network rates of the chosen interface. (Placeholder until the metrics land.)

#include <string>

class NetworkService {
public:
    void setInterface(const std::string& name) { interfaceName = name; }

private:
    std::string interfaceName;
};
