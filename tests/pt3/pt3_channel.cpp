// One channel's part of a frame: decoding its row and computing its registers.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pt3_interpreter.h"

namespace pt3 {
namespace {

// The highest index a note can have after its ornament is added; note codes 0x50 to 0xAF give 0 to
// 95 as well.
constexpr int lastNote = 95;

int16_t signedWord(uint8_t low, uint8_t high) {
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

uint8_t rotateRight(uint8_t value) { return static_cast<uint8_t>((value >> 1) | (value << 7)); }

}  // namespace

// Restarts what runs over time but keeps note, sample, ornament, volume and envelope switch, which
// carry over from row to row.
void Interpreter::resetForNote(Channel& channel) {
  channel.samplePosition = 0;
  channel.ornamentPosition = 0;
  channel.amplitudeSlide = 0;
  channel.noiseSlide = 0;
  channel.envelopeSlide = 0;
  channel.slideCountdown = 0;
  channel.toneSlide = 0;
  channel.toneAccumulator = 0;
  channel.onOffCountdown = 0;
}

// The period is stored high byte first, unlike the words read by signedWord. Base, slide and shape
// are shared by the channels, so the last one to set them wins.
void Interpreter::setEnvelope(Channel& channel, uint8_t shape) {
  const uint8_t high = next(channel);
  const uint8_t low = next(channel);
  envelopeBase_ = static_cast<uint16_t>((high << 8) | low);
  channel.envelopeOn = true;
  envelopeSlide_ = 0;
  envelopeSlideCountdown_ = 0;
  r13_ = shape;
  channel.ornamentPosition = 0;
}

// Reads codes until one ends the row: a note, 0xC0 (off) or 0xD0 (no change). The ranges are
// tested from the top down, so each test needs only its lower bound.
void Interpreter::decodeRow(Channel& channel) {
  // Saved before the loop, because a note code overwrites the note and clears the slide, and
  // effect 0x02 needs both old values.
  channel.previousNote = channel.note;
  channel.previousSlide = channel.toneSlide;
  std::vector<uint8_t> markers;
  bool rowEnded = false;
  while (!rowEnded) {
    if (channel.stream >= module_.size()) {
      // A damaged module: past its end a row would never finish.
      break;
    }
    const uint8_t code = next(channel);
    statistics_.codes.set(code);
    if (code >= 0xF0) {
      channel.ornament = ornamentOffset(code - 0xF0);
      // Here the sample number is stored doubled: a byte of 6 selects sample 3.
      channel.sample = sampleOffset(next(channel) / 2);
      channel.envelopeOn = false;
      channel.ornamentPosition = 0;
    } else if (code >= 0xD1) {
      channel.sample = sampleOffset(code - 0xD0);
    } else if (code == 0xD0) {
      rowEnded = true;
    } else if (code >= 0xC1) {
      channel.volume = static_cast<uint8_t>(code - 0xC0);
    } else if (code == 0xC0) {
      channel.enabled = false;
      resetForNote(channel);
      rowEnded = true;
    } else if (code >= 0xB2) {
      setEnvelope(channel, static_cast<uint8_t>(code - 0xB1));
    } else if (code == 0xB1) {
      channel.rowsPerStep = next(channel);
    } else if (code == 0xB0) {
      channel.envelopeOn = false;
      channel.ornamentPosition = 0;
    } else if (code >= 0x50) {
      channel.note = static_cast<uint8_t>(code - 0x50);
      channel.enabled = true;
      resetForNote(channel);
      rowEnded = true;
    } else if (code >= 0x40) {
      channel.ornament = ornamentOffset(code - 0x40);
      channel.ornamentPosition = 0;
    } else if (code >= 0x20) {
      noiseBase_ = static_cast<uint8_t>(code - 0x20);
    } else if (code >= 0x11) {
      setEnvelope(channel, static_cast<uint8_t>(code - 0x10));
      channel.sample = sampleOffset(next(channel) / 2);
    } else if (code == 0x10) {
      channel.envelopeOn = false;
      channel.sample = sampleOffset(next(channel) / 2);
      channel.ornamentPosition = 0;
    } else {
      // Effects are only noted here, since their arguments follow the code that ends the row.
      markers.push_back(code);
    }
  }
  // The arguments lie in reverse order of the markers: after markers 1 and 9 the byte for 9 comes
  // first, then the three for 1.
  for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
    applyEffect(channel, *marker);
  }
  channel.rowCountdown = channel.rowsPerStep;
}

void Interpreter::applyEffect(Channel& channel, uint8_t marker) {
  switch (marker) {
    case 0x01: {
      channel.simpleGlissando = true;
      channel.onOffCountdown = 0;
      const uint8_t delay = next(channel);
      channel.slideDelay = delay;
      // From version 7 a delay of 0 still steps once: the countdown goes from 1 to 0, the step is
      // added, and the reload with 0 stops the slide.
      channel.slideCountdown = delay != 0 ? delay : (version_ >= 7 ? 1 : 0);
      // The low byte is read in its own statement because C++ does not fix the order in which
      // arguments are evaluated.
      const uint8_t low = next(channel);
      channel.slideStep = signedWord(low, next(channel));
      break;
    }
    case 0x02: {
      channel.simpleGlissando = false;
      channel.onOffCountdown = 0;
      const uint8_t delay = next(channel);
      channel.slideDelay = delay;
      channel.slideCountdown = delay;
      // Two argument bytes are passed over; the distance is computed from the note table instead.
      channel.stream += 2;
      const uint8_t low = next(channel);
      const int16_t step = signedWord(low, next(channel));
      channel.slideTarget = channel.note;
      channel.slideDelta =
          static_cast<int16_t>(notes_[channel.slideTarget] - notes_[channel.previousNote]);
      // The old note keeps sounding while the slide moves towards the new one; computeChannel
      // switches over on arrival.
      channel.note = channel.previousNote;
      if (version_ >= 6) {
        channel.toneSlide = channel.previousSlide;
      }
      const int magnitude = std::abs(static_cast<int>(step));
      const bool downwards = channel.slideDelta - channel.toneSlide < 0;
      // Only the size of the stored step counts. With a distance of -40 and no slide yet, a step
      // of 5 becomes -5.
      channel.slideStep = static_cast<int16_t>(downwards ? -magnitude : magnitude);
      break;
    }
    case 0x03:
      channel.samplePosition = next(channel);
      break;
    case 0x04:
      channel.ornamentPosition = next(channel);
      break;
    case 0x05:
      channel.onDuration = next(channel);
      channel.offDuration = next(channel);
      channel.onOffCountdown = channel.onDuration;
      channel.slideCountdown = 0;
      channel.toneSlide = 0;
      break;
    case 0x08: {
      envelopeSlideDelay_ = next(channel);
      envelopeSlideCountdown_ = envelopeSlideDelay_;
      const uint8_t low = next(channel);
      envelopeSlideAdd_ = signedWord(low, next(channel));
      break;
    }
    case 0x09:
      delay_ = next(channel);
      break;
    default:
      break;
  }
}

// Each call rotates the mixer by one bit, also for a silent channel, so that the bits of the other
// channels still end up in their places.
void Interpreter::computeChannel(Channel& channel) {
  if (!channel.enabled) {
    channel.amplitude = 0;
    mixer_ = rotateRight(mixer_);
    runOnOff(channel);
    return;
  }
  const size_t line = channel.sample + 2 + static_cast<size_t>(channel.samplePosition) * 4;
  const uint8_t b0 = byteAt(line);
  const uint8_t b1 = byteAt(line + 1);
  const int16_t lineTone = signedWord(byteAt(line + 2), byteAt(line + 3));

  const auto toneOffset = static_cast<int16_t>(lineTone + channel.toneAccumulator);
  if (b1 & 0x40) {
    channel.toneAccumulator = toneOffset;
  }
  auto note = static_cast<uint8_t>(channel.note + ornamentStep(channel));
  // The sum wraps to eight bits, so a negative one has its top bit set: note 2 with a step of -5
  // gives 253 and is raised to 0.
  if (note & 0x80) {
    note = 0;
  } else if (note > lastNote) {
    note = lastNote;
  }
  channel.tone = static_cast<uint16_t>(notes_[note] + toneOffset + channel.toneSlide);

  // The tone above used the slide as it was, so a step is heard from the next frame on. A
  // countdown of 0 means no slide.
  if (channel.slideCountdown > 0 && --channel.slideCountdown == 0) {
    channel.slideCountdown = channel.slideDelay;
    channel.toneSlide = static_cast<int16_t>(channel.toneSlide + channel.slideStep);
    if (!channel.simpleGlissando) {
      const bool reached = channel.slideStep < 0 ? channel.toneSlide <= channel.slideDelta
                                                 : channel.toneSlide >= channel.slideDelta;
      if (reached) {
        channel.note = channel.slideTarget;
        channel.slideCountdown = 0;
        channel.toneSlide = 0;
      }
    }
  }

  if (b0 & 0x80) {
    if (b0 & 0x40) {
      channel.amplitudeSlide = static_cast<int8_t>(std::min(channel.amplitudeSlide + 1, 15));
    } else {
      channel.amplitudeSlide = static_cast<int8_t>(std::max(channel.amplitudeSlide - 1, -15));
    }
  }
  const int amplitude = std::clamp((b1 & 0x0F) + channel.amplitudeSlide, 0, 15);
  channel.amplitude = volumes_[channel.volume & 0x0F][amplitude];
  if (!(b0 & 0x01) && channel.envelopeOn) {
    // Bit 4 of the AY volume register hands the volume to the envelope generator.
    channel.amplitude |= 0x10;
  }

  if (b1 & 0x80) {
    // Bits 1 to 5 are a signed five-bit number: 0x1F becomes 31 - 32 = -1.
    int offset = (b0 >> 1) & 0x1F;
    if (offset & 0x10) {
      offset -= 32;
    }
    const auto envelope = static_cast<uint8_t>(offset + channel.envelopeSlide);
    if (b1 & 0x20) {
      channel.envelopeSlide = envelope;
    }
    addToEnvelope_ = static_cast<uint8_t>(addToEnvelope_ + envelope);
  } else {
    // Assigned and not summed, unlike the envelope offset, so the last channel with a noise line
    // decides.
    addToNoise_ = static_cast<uint8_t>((b0 >> 1) + channel.noiseSlide);
    if (b1 & 0x20) {
      channel.noiseSlide = addToNoise_;
    }
  }

  // Bits 4 and 7 of the line land on bits 3 and 6; this rotation and those of two further calls
  // take them to bits 0 and 3.
  mixer_ = rotateRight(static_cast<uint8_t>(mixer_ | ((b1 >> 1) & 0x48)));

  // After the last line the sample goes back to its loop position; a sample of one line is not
  // counted as looped.
  if (channel.samplePosition + 1 < byteAt(channel.sample + 1)) {
    ++channel.samplePosition;
  } else {
    channel.samplePosition = byteAt(channel.sample);
    statistics_.sampleLooped |= byteAt(channel.sample + 1) > 1;
  }
  if (channel.ornamentPosition + 1 < ornamentLength(channel)) {
    ++channel.ornamentPosition;
  } else {
    channel.ornamentPosition = ornamentLoop(channel);
    statistics_.ornamentLooped |= ornamentLength(channel) > 1;
  }
  runOnOff(channel);
}

// Switches the channel on and off in turn. A duration of 0 leaves the countdown at 0, so the
// channel stays in the state just entered.
void Interpreter::runOnOff(Channel& channel) {
  if (channel.onOffCountdown > 0 && --channel.onOffCountdown == 0) {
    channel.enabled = !channel.enabled;
    channel.onOffCountdown = channel.enabled ? channel.onDuration : channel.offDuration;
  }
}

}  // namespace pt3
