; The sprite-overflow flag ($2002 bit 5): up when more than eight sprites
; share a drawn line, and it stays up until line 0 of the next frame. The
; evaluation runs with the background alone too, and line 239 evaluates
; sprites at y 239 (for a line that is never drawn).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

SPRITES = $0200
SPRITE_Y = $11      ; the y of the sprites PlaceSprites puts on a line

reset:
  sei
  ldx #$FF
  txs
  jsr StatusBegin
  lda #50
  sta SPRITE_Y
  lda #$80
  sta $2000       ; NMI on, for WaitFrames
  lda #$10
  sta $2001       ; sprites on

  check 1, "eight sprites on a line: no overflow"
  ldx #8
  jsr PlaceSprites
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $00

  check 2, "nine sprites on a line: overflow, still up in vertical blank"
  ldx #9
  jsr PlaceSprites
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $20

  check 3, "line 0 takes it down"
  ldx #0
  jsr PlaceSprites
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $00

  check 4, "with only the background on"
  lda #$08
  sta $2001
  ldx #9
  jsr PlaceSprites
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $20

  check 5, "rendering off: no evaluation"
  lda #$00
  sta $2001
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $00

  check 6, "nine sprites at y 239"
  lda #$18
  sta $2001
  lda #239
  sta SPRITE_Y
  ldx #9
  jsr PlaceSprites
  lda #2
  jsr WaitFrames
  lda $2002
  and #$20
  expect_a $20
  jmp StatusPass

; X sprites at SPRITE_Y, 16 pixels apart; the rest below the picture.
PlaceSprites:
  stx $10
  ldy #0
: lda #$F0
  sta SPRITES,y
  iny
  bne :-
  ldx #0
  ldy #0
: cpx $10
  beq :+
  lda SPRITE_Y
  sta SPRITES,y
  tya
  asl a
  asl a
  sta SPRITES + 3,y  ; x = 16 per sprite
  iny
  iny
  iny
  iny
  inx
  bne :-
: lda #>SPRITES
  sta $4014
  rts

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq
