#pragma once

#include <cstddef>
#include <string>

namespace iplug
{

// The script texts that call the page's entry points. Numbers are written as printf's %i and
// %f would in the C locale ("%f" with six decimals), whatever the process's locale.
std::string ParameterValueScript(int paramIdx, double value); // SPVFD(%i, %f)
std::string ControlValueScript(int ctrlTag, double value);    // SCVFD(%i, %f)
// SCMFD(%i, %i, %i, "%s") and SAMFD(%i, %lu, "%s"): the size given is that of the base64
// buffer, its terminating NUL counted.
std::string ControlMsgScript(int ctrlTag, int msgTag, const void* data, std::size_t size);
std::string ArbitraryMsgScript(int msgTag, const void* data, std::size_t size);
std::string MidiMsgScript(int status, int data1, int data2); // SMMFD(%i, %i, %i)

} // namespace iplug
