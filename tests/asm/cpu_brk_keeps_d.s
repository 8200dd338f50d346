; BRK and the interrupt entry leave the decimal flag as it was: the handler
; runs with D still set and the pushed P shows it.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

SEEN_P   = $10   ; P inside the BRK handler
PUSHED_P = $11   ; P as BRK pushed it
NMI_P    = $12   ; P inside the NMI handler
NMI_SEEN = $13

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta NMI_SEEN

  check 1, "BRK with D set: the handler sees D"
  sed
  brk
  nop              ; the byte BRK steps over
  cld
  lda SEEN_P
  and #$08
  expect_a $08

  check 2, "the P that BRK pushed has B and D"
  lda PUSHED_P
  and #$18
  expect_a $18

  check 3, "the NMI entry keeps D as well"
  sed
  lda #$80
  sta $2000
: lda NMI_SEEN
  beq :-
  cld
  lda NMI_P
  and #$08
  expect_a $08
  jmp StatusPass

brk_handler:
  php
  pla
  sta SEEN_P
  tsx
  lda $0101,x
  sta PUSHED_P
  rti

nmi:
  pha
  php
  pla
  sta NMI_P
  inc NMI_SEEN
  lda #0
  sta $2000       ; once is enough
  pla
  rti

.segment "VECTORS"
  .word nmi, reset, brk_handler
