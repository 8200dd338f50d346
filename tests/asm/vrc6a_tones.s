; VRC6 tones on board 24 (see vrc6_tones.inc).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $80, $10, 0,0,0,0,0,0,0,0

VRC6_P1_CTRL = $9000
VRC6_P1_LO = $9001
VRC6_P1_HI = $9002
VRC6_FREQ = $9003
VRC6_P2_CTRL = $A000
VRC6_P2_LO = $A001
VRC6_P2_HI = $A002
VRC6_SAW_RATE = $B000
VRC6_SAW_LO = $B001
VRC6_SAW_HI = $B002

.include "vrc6_tones.inc"
