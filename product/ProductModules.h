#pragma once

// The one place where the product makes its processing modules buildable by the modular
// host. Runs once per process (later calls do nothing). A module type of the chain whose
// module is not registered loads as a missing module: the chain plays without it.
void RegisterProductModules();
