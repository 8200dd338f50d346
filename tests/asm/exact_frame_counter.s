; The frame counter by cycle: after a $4017 write the four-step sequence
; raises the frame interrupt flag about 29830 cycles later; the five-step
; mode never raises it and clocks the length counters at the write; the
; first half-frame clock of the four-step sequence comes 14913 cycles in,
; and a halted counter keeps its value.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"
.include "exact_delay.inc"

LO = $10
HI = $11

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2000
  sta $2001

  check 1, "the flag comes 1751-1754 passes of 17 cycles after $4017"
  lda #0
  sta LO
  sta HI
  lda $4015
  lda #$00
  sta $4017
count:
  inc LO
  bne :+
  inc HI
: lda $4015
  and #$40
  beq count
  lda HI
  expect_a $06    ; 1751 = $6D7
  lda LO
  cmp #$D7
  bcc bad
  cmp #$DB
  bcs bad
  jmp :+
bad:
  jmp StatusFail
:
  check 2, "the five-step mode raises no flag"
  lda #$80
  sta $4017
  lda $4015
  ldy #60
  jsr Delay
  lda $4015
  and #$40
  expect_a $00

  check 3, "a five-step write clocks the length counter at once"
  lda #$01
  sta $4015
  lda #$30        ; halt off (bit 5 clear)
  and #$DF
  sta $4000
  lda #$80
  sta $4017
  nop
  nop
  nop
  lda #$18        ; loads 2
  sta $4003
  lda $4015
  and #$01
  expect_a $01
  lda #$80
  sta $4017       ; 1
  nop
  nop
  nop
  lda $4015
  and #$01
  expect_a $01
  lda #$80
  sta $4017       ; 0
  nop
  nop
  nop
  lda $4015
  and #$01
  expect_a $00

  check 4, "the four-step sequence's first half-frame clock is at 14913"
  lda #$00
  sta $4017
  lda #$18
  sta $4003       ; 2
  ldy #11         ; about 14150 cycles: not yet
  jsr Delay
  lda #$18
  sta $4003       ; 2 again
  ldy #2          ; past 14913: 1
  jsr Delay
  lda $4015
  and #$01
  expect_a $01
  ldy #13         ; past the clock at 29829: 0
  jsr Delay
  lda $4015
  and #$01
  expect_a $00

  check 5, "a halted counter keeps its value"
  lda #$20
  sta $4000       ; halt
  lda #$00
  sta $4017
  lda #$18
  sta $4003
  ldy #30         ; two half-frame clocks and more
  jsr Delay
  lda $4015
  and #$01
  expect_a $01
  jmp StatusPass

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
