; The sprite-0 hit needs an opaque pixel of sprite 0 over an opaque
; background pixel; the clipped left column and x = 255 never hit; and
; $2000 bit 6 (the master/slave select) raises no NMI at the hit; a
; sprite at y 0 (lines 1-8) hits too.
; Name table rows 0-14 are tile 0 (transparent), rows 15-29 tile 1 (opaque).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

PROBE_X    = $10
PROBE_Y    = $11
PROBE_MASK = $12
PROBE_CTRL = $13

; A probe: sprite 0 at x, y with $2001 = mask, $2000 = ctrl for one frame.
.macro probe x_, y_, mask, ctrl
  lda #x_
  sta PROBE_X
  lda #y_
  sta PROBE_Y
  lda #mask
  sta PROBE_MASK
  lda #ctrl
  sta PROBE_CTRL
  jsr Probe
.endmacro

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001
  jsr WaitVblank
  ldx #$20
  lda #$00
  jsr SetPpuAddress
  ldy #0
  ldx #0
: lda #0
  cpy #$01           ; from byte 480 on (rows 15-29): tile 1
  bcc :+
  cpx #$E0
  bcc :+
  lda #1
: cpy #$02
  bcc :+
  lda #1
: sta $2007
  inx
  bne :---
  iny
  cpy #4
  bne :---
  ldx #$3F
  lda #$00
  jsr SetPpuAddress
  lda #$0F
  sta $2007
  lda #$30
  sta $2007
  ldx #$3F
  lda #$11
  jsr SetPpuAddress
  lda #$16
  sta $2007
  ; the other 63 sprites out of the picture
  lda #4
  sta $2003
  lda #$F8
  ldx #252
: sta $2004
  dex
  bne :-

  check 1, "no hit over a transparent background"
  probe 100, 40, $1E, $00
  expect_a $00
  check 2, "a hit over an opaque background"
  probe 100, 160, $1E, $00
  expect_a $40
  check 3, "no hit in the left column while it is clipped"
  probe 0, 160, $18, $00
  expect_a $00
  probe 0, 160, $1A, $00
  expect_a $00
  check 4, "a hit in the left column when both are shown"
  probe 0, 160, $1E, $00
  expect_a $40
  check 7, "a hit at y 0 (lines 1-8) over an opaque background"
  ldx #$20
  lda #$00
  jsr SetPpuAddress
  lda #1
  ldx #64
: sta $2007          ; rows 0 and 1 opaque
  dex
  bne :-
  probe 100, 0, $1E, $00
  expect_a $40
  check 5, "no hit at x = 255"
  probe 255, 160, $1E, $00
  expect_a $00
  check 6, "$2000 bit 6 raises no NMI at the hit"
  lda FRAMES
  pha
  probe 100, 160, $1E, $40
  pla
  cmp FRAMES
  beq :+
  lda FRAMES
  jmp StatusFail
: jmp StatusPass

; Sets the probe in vertical blank and gives $40 when the hit came in the
; frame, 0 when the next vertical blank came first.
Probe:
  jsr WaitVblank
  lda #0
  sta $2003
  lda PROBE_Y
  sta $2004
  lda #1
  sta $2004
  lda #0
  sta $2004
  lda PROBE_X
  sta $2004
  lda #0
  sta $2005
  sta $2005
  lda PROBE_CTRL
  sta $2000
  lda PROBE_MASK
  sta $2001
: bit $2002          ; the last frame's hit stays up until line 0
  bvs :-
: lda $2002
  and #$C0
  beq :-
  and #$40
  pha
  lda #0
  sta $2001
  pla
  rts

WaitVblank:
  bit $2002
: bit $2002
  bpl :-
  rts

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq

.segment "CHARS"
  .res 16, 0
  .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, 0,0,0,0,0,0,0,0
