#pragma once
// Hands the process editor the parameter editors it opens (its Edit menu and tree nodes).
void RegisterParameterEditors();
