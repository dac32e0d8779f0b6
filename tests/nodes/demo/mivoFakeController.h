#pragma once

#include "app/mivoBaseController.h"

#include <initializer_list>
#include <string>

// A controller with the inputs it is given, fed by hand through dispatchInput.
class mivoFakeController : public mivoBaseController
{
public:
    mivoFakeController(std::initializer_list<const char*> inputs)
    {
        for (const char* input : inputs)
            addInput(input);
    }
    int poll(mivoNodeContainer*) override { return 0; }
};
