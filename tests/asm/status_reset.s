; The console's reset button: the program asks for it ($81) and, started
; again through the reset vector with its work RAM kept, checks what the
; reset did: the stack pointer three lower, I set, the frame interrupt flag
; cleared, $2000 cleared (no more NMIs) and the sound channels silenced
; ($4015 cleared).
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $00, $00, 0,0,0,0,0,0,0,0

.segment "CODE"
.include "status.inc"

SAVED_P  = $10
SAVED_SP = $11
FRAMES_SEEN = $12
MARK     = $0300     ; $5A once the first start has asked for the reset

reset:
  php                ; P and SP as the reset sequence left them
  pla
  sta SAVED_P
  tsx
  stx SAVED_SP
  sei
  ldx #$FF
  txs
  lda MARK
  cmp #$5A
  beq after_reset

  lda #$5A
  sta MARK
  jsr StatusBegin
  lda #$80
  sta $2000          ; NMI on, counted by StatusNmi
  check 1, "pulse length running"
  lda #$30           ; length counter halted, volume 0
  sta $4000
  lda #$01
  sta $4015
  lda #$08           ; length index 1
  sta $4003
  lda #2
  jsr WaitFrames
  lda $4015
  and #$01
  expect_a $01
  lda #$00
  sta $4017          ; frame interrupts on (I is set): the flag comes up
  lda #3
  jsr WaitFrames
  print_line "press reset"
  lda #$81
  sta STATUS
forever:
  jmp forever

after_reset:
  lda #$80
  sta STATUS
  check 2, "stack pointer 3 down"
  lda SAVED_SP
  expect_a $FC
  check 3, "I flag set"
  lda SAVED_P
  and #$04
  expect_a $04
  check 6, "frame interrupt flag cleared"
  lda $4015
  and #$40
  expect_a $00
  check 4, "no NMI after the reset"
  lda FRAMES
  sta FRAMES_SEEN
  jsr WaitVblank
  jsr WaitVblank
  jsr WaitVblank
  lda FRAMES
  sec
  sbc FRAMES_SEEN
  expect_a 0
  check 5, "sound channels silenced"
  lda $4015
  and #$1F
  expect_a 0
  jmp StatusPass

WaitVblank:
  bit $2002
: bit $2002
  bpl :-
  rts

irq:
  rti

.segment "VECTORS"
  .word StatusNmi, reset, irq
