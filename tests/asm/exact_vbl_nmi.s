; The vertical blank at its dot: a frame is 341 x 262 dots, 29780.5
; processor cycles with rendering off (from NMI to NMI); the NMI follows the flag, so the
; handler reads it set; a read clears it.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"
.include "exact_delay.inc"

LO = $10
HI = $11
NMI_STATUS = $12
NMI_SECOND = $13
NMI_MODE = $15    ; 0: count frames, 1: read $2002 twice

TARGET = $14

; LO/HI <- 17-cycle passes over one frame, from NMI to NMI (StatusNmi
; counts them; no read of $2002 races the flag).
MeasureFrame:
  lda #$80
  sta $2000
  lda FRAMES
: cmp FRAMES
  beq :-
  lda FRAMES
  clc
  adc #1
  sta TARGET
  lda #0
  sta LO
  sta HI
count:
  inc LO
  bne :+
  inc HI
: lda FRAMES
  cmp TARGET
  bne count
  lda #0
  sta $2000
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001
  sta NMI_MODE

  check 1, "a frame lasts 1747-1750 passes of 17 cycles (29780.5 cycles)"
  jsr MeasureFrame
  lda HI
  expect_a $06
  lda LO
  cmp #$D3        ; 1747 = $6D3
  bcc bad_low
  cmp #$D7        ; 1751
  bcs bad_low
  jmp :+
bad_low:
  jmp StatusFail
:
  check 2, "the NMI handler reads the flag set"
  lda #1
  sta NMI_MODE
  lda #0
  sta NMI_STATUS
  lda #$80
  sta $2000
: lda NMI_STATUS
  beq :-
  and #$80
  expect_a $80

  check 3, "and a second read clear"
  lda NMI_SECOND
  and #$80
  expect_a $00
  jmp StatusPass

nmi:
  pha
  lda NMI_MODE
  bne :+
  pla
  jmp StatusNmi
:
  lda $2002
  ora #$01        ; nonzero even when bit 7 is clear
  sta NMI_STATUS
  lda $2002
  sta NMI_SECOND
  lda #0
  sta $2000
  pla
  rti
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
