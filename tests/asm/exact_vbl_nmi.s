; The vertical blank at its dot: a frame is 341 x 262 dots, 29780.5
; processor cycles with rendering off; the NMI follows the flag, so the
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

; LO/HI <- 15-cycle passes from one flag to the next.
MeasureFrame:
: bit $2002
  bpl :-
  lda #0
  sta LO
  sta HI
count:
  inc LO
  bne :+
  inc HI
: bit $2002
  bpl count
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001

  check 1, "a frame lasts 1983-1985 passes of 15 cycles (29780.5 cycles)"
  jsr MeasureFrame
  lda HI
  expect_a $07
  lda LO
  cmp #$BF        ; 1983 = $7BF
  bcc bad_low
  cmp #$C2        ; 1986
  bcs bad_low
  jmp :+
bad_low:
  jmp StatusFail
:
  check 2, "the NMI handler reads the flag set"
  lda #$80
  sta $2000
  lda #0
  sta NMI_STATUS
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
