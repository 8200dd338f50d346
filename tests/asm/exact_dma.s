; Sprite DMA holds the processor 513 or 514 cycles: 64 of them over two
; frames take 32832-32896 cycles, 1928-1935 passes of the 17-cycle count
; below, and they copy the page into sprite memory. Frames are counted by
; the NMI, so no read of $2002 can race the flag.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

PTR = $00         ; $4014 or a RAM stand-in with the same timing
LO = $10
HI = $11
PLAIN_LO = $12
PLAIN_HI = $13

TARGET = $14

; From a frame's start: 64 stores through PTR, then 17-cycle passes up to
; the end of the frame after; LO/HI <- the passes.
Measure:
  lda FRAMES
: cmp FRAMES
  beq :-
  lda FRAMES
  clc
  adc #2
  sta TARGET
  ldx #64
  ldy #0
  lda #$07        ; page $0700
: sta (PTR),y
  dex
  bne :-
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
  rts

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #0
  sta $2001
  lda #$80
  sta $2000       ; NMI on: StatusNmi counts the frames
  ldx #0
: txa
  eor #$A5
  sta $0700,x
  inx
  bne :-

  check 1, "64 sprite DMAs take 1928-1935 passes"
  lda #$00
  sta PTR
  lda #$03
  sta PTR + 1     ; $0300: a RAM store of the same length
  jsr Measure
  lda LO
  sta PLAIN_LO
  lda HI
  sta PLAIN_HI
  lda #$14
  sta PTR
  lda #$40
  sta PTR + 1     ; $4014
  jsr Measure
  sec
  lda PLAIN_LO
  sbc LO
  sta LO
  lda PLAIN_HI
  sbc HI
  sta HI
  ; 1928 = $788, 1935 = $78F
  lda HI
  expect_a $07
  lda LO
  cmp #$88
  bcc bad
  cmp #$90
  bcs bad
  jmp :+
bad:
  jmp StatusFail
:
  check 2, "the page is in sprite memory"
  lda #$10
  sta $2003
  lda $2004
  expect_a $B5    ; $10 EOR $A5
  jmp StatusPass

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq
