// Turns the POP3 password into a 32-digit hexadecimal text bound to this machine, so the
// settings file never holds it in clear and a copy of the file is useless elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kurofel {

// Where the machine's identity is read from; the first file that holds one wins.
const std::vector<std::filesystem::path>& DefaultMachineIdFiles();

// The identity text of the machine: the first of `idFiles` that can be read and is not
// blank, without trailing blanks and line ends; "00000000:" when none can be.
std::string MachineIdText(const std::vector<std::filesystem::path>& idFiles);

// MD5 of the identity text as 32 upper-case hexadecimal digits.
std::string MachineKeyFromText(std::string_view idText);

// The password (bytes, padded with blanks or cut to 16) scrambled with the machine key:
// 32 upper-case hexadecimal digits.
std::string EncodePassword(std::string_view password);
std::string EncodePassword(std::string_view password,
                           const std::vector<std::filesystem::path>& idFiles);

// The 16 bytes of the padded password (the blanks stay), or empty unless `stored` has
// exactly 32 characters. Digits that are not hexadecimal count as 0.
std::string DecodePassword(std::string_view stored);
std::string DecodePassword(std::string_view stored,
                           const std::vector<std::filesystem::path>& idFiles);

} // namespace kurofel
