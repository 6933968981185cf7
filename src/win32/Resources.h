#pragma once

// The program's icon, named by the resource script that carries the version record.
inline constexpr const wchar_t* kIconResource = L"IDI_ICON1";
