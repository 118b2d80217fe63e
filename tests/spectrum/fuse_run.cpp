/*
 * Turns the built-in Spectrum's state into the bytes of a 48K snapshot and runs Fuse on such a
 * snapshot through a shell command, so that a run can go on in another emulator; the bytes must be
 * in a file in `folder` by then.
 */
#include "fuse_run.h"

#include <cstdio>

namespace spectrum {

std::vector<uint8_t> snapshot48(Spectrum& spectrum) {
  using z80test::Reg;
  z80test::Machine& cpu = spectrum.cpu();
  // PC goes on the stack low byte first, in the machine's own memory, so the two bytes below SP
  // are overwritten there while the SP register itself stays; the cast wraps SP 0 to FFFEh.
  const uint16_t sp = static_cast<uint16_t>(cpu.reg(Reg::SP) - 2);
  spectrum.memory()[sp] = cpu.reg(Reg::PC) & 0xFF;
  spectrum.memory()[static_cast<uint16_t>(sp + 1)] = cpu.reg(Reg::PC) >> 8;
  std::vector<uint8_t> out;
  auto word = [&](uint16_t value) {
    out.push_back(value & 0xFF);
    out.push_back(value >> 8);
  };
  out.push_back(static_cast<uint8_t>(cpu.reg(Reg::I)));
  for (Reg r : {Reg::HL2, Reg::DE2, Reg::BC2, Reg::AF2, Reg::HL, Reg::DE, Reg::BC, Reg::IY, Reg::IX})
    word(cpu.reg(r));
  out.push_back(cpu.reg(Reg::IFF2) ? 0x04 : 0x00);
  out.push_back(static_cast<uint8_t>(cpu.reg(Reg::R)));
  word(cpu.reg(Reg::AF));
  word(sp);
  out.push_back(static_cast<uint8_t>(cpu.reg(Reg::IM)));
  out.push_back(spectrum.border());
  // A 16-bit counter would never reach 10000h. The 27 bytes before and 49,152 of RAM make 49,179.
  for (uint32_t address = 0x4000; address < 0x10000; ++address)
    out.push_back(spectrum.memory()[static_cast<uint16_t>(address)]);
  return out;
}

CommandResult runFuse48(const std::string& folder, const std::string& snapshot,
                        const std::string& tape, const std::string& debuggerCommands) {
  return runCommand("cd " + shellQuote(folder) +
                    " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL 300"
                    " fuse-sdl --machine 48 --rom-48 " +
                    shellQuote(std::string(SPECTRUM_ROM_CACHE) + "/48.rom") +
                    " --no-sound --no-traps --no-fastload --no-accelerate-loader --detect-loader"
                    " --speed 10000 --snapshot " + shellQuote(snapshot) + " --tape " +
                    shellQuote(tape) + " --debugger-command " + shellQuote(debuggerCommands) +
                    " 2>&1");
}

std::string fuseHex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace spectrum
